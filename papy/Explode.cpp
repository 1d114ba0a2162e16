// The decoder of the PKWARE Data Compression Library's compressed format.
#include "papy/Explode.h"
