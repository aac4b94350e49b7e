#include "tests/model/modelfixture.h"
