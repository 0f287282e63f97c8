// The process entry of bacnet-quarvel.
#include "app/shell/application.h"

int main(int argc, char** argv) { return app::shell::run_application(argc, argv); }
