// The GTK backend's monitors and desktop services: notifications through libnotify, the save
// dialog through the native file chooser, and the system's default handlers through GIO.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/app/backend.h"
#include "platform/gtk/gobject_ptr.h"

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace platform::gtk {

class GtkBackend;

/// One open save dialog; it answers once, through `done`, when the user closes it.
struct SaveDialog {
  GtkBackend* owner = nullptr;
  GObjectPtr<GtkFileChooserNative> chooser;
  SaveDialogDone done;

  SaveDialog() = default;
  SaveDialog(const SaveDialog&) = delete;
  SaveDialog& operator=(const SaveDialog&) = delete;
  ~SaveDialog();
};

}  // namespace platform::gtk
