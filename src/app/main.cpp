/*
 * Passes the parsed options to zv::Run, or prints ParseArgs' message and returns its exit code.
 */
#include <iostream>

#include "app/Runner.h"

int main(int argc, char** argv) {
  std::string message;
  int code = 0;
  auto options = zv::ParseArgs(argc, argv, &message, &code);
  if (!options) {
    (code == 0 ? std::cout : std::cerr) << message;
    return code;
  }
  return zv::Run(*options);
}
