// A call up the house: the middle room reaches into the room above it.
int upper_value();
int middle_calls_up() { return upper_value(); }
