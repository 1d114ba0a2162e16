// The POSIX implementation of the operating-system layer.
#include "Util/Os.h"
