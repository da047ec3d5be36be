#include "../../pdf/support/ErrorCapture.h"
