// The Win32 implementation of the operating-system layer.
#include "Util/Os.h"
