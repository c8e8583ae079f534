// The bottom of the call chain: it returns 1.
int lower_value() { return 1; }
