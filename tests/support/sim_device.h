// What the simulator's tests (and its benchmark) share: the sample analog
// point they run the device with, and a count of the device threads running
// in this process.
#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bacnet/device/records.h"

namespace testsupport {

// Analog-input 1, "supply_temp": 22.5 swinging by 0.4 over 30 s with 0.1 of
// noise, clamped to 18..28, shown with one decimal in °C.
inline bacnet::SimPointDef supply_temp_point() {
    bacnet::SimPointDef d;
    d.key = "supply_temp";
    d.label = "Supply Temperature";
    d.object_type = "analogInput";
    d.object_instance = 1;
    d.base = 22.5;
    d.variance = 0.4;
    d.noise = 0.1;
    d.period = 30000;
    d.min = 18;
    d.max = 28;
    d.decimals = 1;
    d.unit = "°C";
    return d;
}

// A point of the given type and instance, still (no swing, no noise), its
// key its label.
inline bacnet::SimPointDef sim_point(const char* key, const char* type, uint32_t instance, double base, bool is_bool,
                                     std::optional<std::string> unit, bool writable = false) {
    bacnet::SimPointDef d;
    d.key = key;
    d.label = key;
    d.object_type = type;
    d.object_instance = instance;
    d.base = base;
    d.is_bool = is_bool;
    d.unit = std::move(unit);
    d.writable = writable;
    return d;
}

// The device threads of this process, by their cut name.
inline int device_threads() {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "bacnet-sim-devi") ++n;
    }
    closedir(dir);
    return n;
}

// Waits until `n` device threads run (a new one names itself as it starts;
// a stopped one ends within milliseconds).
inline bool device_threads_become(int n, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (device_threads() != n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
