// Placeholder: the tarnxml program.
int main() { return 1; }
