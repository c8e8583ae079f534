/*
 * Defines the one shared table, whose std::function entries all start empty.
 */
#include "frame/up_calls.h"

model_up_calls up_calls;
