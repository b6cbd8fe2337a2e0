// The start program: hands the command line to the driver.
#include "driver/main.hpp"

int main(int argc, char** argv) { return vorn::main(argc, argv); }
