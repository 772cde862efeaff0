#include "DigitalOutputCommands.h"

#include <QLabel>

// Kept apart from the commands, so a program without the window links none
// of the widgets.
DigitalOutputCommands::DigitalOutputCommands(DeviceCommandEnvelope& envelope, QLabel* state)
    : DigitalOutputCommands(envelope, [state](const std::string& text) {
          const QString now = QString::fromStdString(text);
          state->setText(now);
          state->setToolTip("Digital output: " + now);
          state->setAccessibleName("Digital output: " + now);
      })
{
}
