// Adds one to middle_value(), so 2 becomes 3 for main().
int middle_value();
int upper_value() { return middle_value() + 1; }
