#include "fonts/GlobalParams.h"

GlobalParams* globalParams = nullptr;

int GlobalParams::getPrintCommands() {
    std::lock_guard<std::mutex> lock(mutex);
    return printCommands;
}

void GlobalParams::setPrintCommands(int print) {
    std::lock_guard<std::mutex> lock(mutex);
    printCommands = print ? 1 : 0;
}

int GlobalParams::getDrawAnnotations() {
    std::lock_guard<std::mutex> lock(mutex);
    return drawAnnotations;
}

void GlobalParams::setDrawAnnotations(int draw) {
    std::lock_guard<std::mutex> lock(mutex);
    drawAnnotations = draw;
}
