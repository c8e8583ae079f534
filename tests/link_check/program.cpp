// Exits with 0 only if the chain adds up to 3.
int upper_value();
int main() { return upper_value() == 3 ? 0 : 1; }
