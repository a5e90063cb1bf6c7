// kelvor entry point (filled in with the input stage).
int main() { return 1; }
