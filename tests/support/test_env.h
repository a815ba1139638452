// The environment every test run gets: a folder of its own and the project's test devices.
#pragma once

#include <string>

namespace orv::test {

// The run's own folder (absolute). It is the working directory while the tests run and holds
// the GStreamer registry, settings files, photos and videos that the run makes. It is removed
// when the run ends unless ORV_KEEP_TEST_FILES is set.
const std::string& RunFolder();

// Makes a new empty folder below RunFolder() and returns its absolute path.
std::string MakeSubfolder(const std::string& name);

// Chooses which test devices the device provider offers to processes started from now on and
// to GStreamer in this process when it is initialised after this call. The text uses the
// provider's own device list syntax (tests/fixtures/testdevices/README.md); "" offers none.
void UseTestDevices(const std::string& devices);

}  // namespace orv::test
