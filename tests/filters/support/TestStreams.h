#include "../../pdf/support/TestStreams.h"
