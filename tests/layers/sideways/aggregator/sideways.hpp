// A planted fault for the layering check: an aggregator header that includes a post-processing
// header, a stage beside it. Never compiled; the check must name it.
#pragma once

#include "aggregator/aggregation_engine.hpp"
#include "post_processing/merger.hpp"
