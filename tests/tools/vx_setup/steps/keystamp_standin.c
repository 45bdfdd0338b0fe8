/* A stand-in of the GUID filler that the setup steps start from the
   program's folder: the test programs and benchmarks that run the steps
   find it beside them, and it ends at once. */
int main(void) { return 0; }
