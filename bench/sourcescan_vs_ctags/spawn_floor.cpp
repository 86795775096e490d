// Does nothing: the cost of starting and ending a static program, the least
// any analyser started once per file pays.
int main() { return 0; }
