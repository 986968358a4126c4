#include "modHttp.h"
