// The driver: reads the command line, gathers the run parameters and runs the pipeline.
#pragma once

namespace vorn {

// Runs the tool and returns the process exit status.
int main(int argc, char** argv);

}  // namespace vorn
