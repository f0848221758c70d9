// quiva: the desktop window over the analysis of one Delphi executable.
#include "gui/Startup.h"

int main(int argc, char* argv[]) {
  quiva::gui::QuivaApplication app(argc, argv);
  return quiva::gui::RunQuiva(app);
}
