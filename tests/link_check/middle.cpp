// Adds one to lower_value(), so 1 becomes 2 here.
int lower_value();
int middle_value() { return lower_value() + 1; }
