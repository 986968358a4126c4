#include "modFormatText.h"
