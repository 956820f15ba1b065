#include "dma_fixture.h"
