// A planted fault for the layering check: a core header that includes a driver header. Never
// compiled; the check must name it.
#pragma once

#include "core/value.hpp"
#include "driver/pipeline.hpp"
