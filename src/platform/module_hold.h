#pragma once
// Keeps the module that holds the driver's code loaded while an object lives. A Windows
// DLL cannot wait for its own threads while it is being unloaded (a thread that ends
// needs the loader lock the unloading thread holds), and threads left running in an
// unloaded DLL would run code that is gone; so whatever owns threads holds the module,
// and a host that unloads the driver while they live leaves it loaded until they end.
// Elsewhere nothing needs holding.

namespace quendra::platform {

class ModuleHold {
public:
    ModuleHold();    // one more reference to the module (none where none is needed)
    ~ModuleHold();   // gives it back
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;

private:
    void* module_ = nullptr;
};

}  // namespace quendra::platform
