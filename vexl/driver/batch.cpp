#include "vexl/driver/batch.h"

#include <iostream>

#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"

void run_batch(int, char*[], int) {
  std::cerr << "vexl: processing ROM files is not built yet" << std::endl;
  exit_program(exit_unexpected);
}
