// The PDF byte builder is shared with the document tests.
#include "../../pdf/support/PdfBuilder.h"
