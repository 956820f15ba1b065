// The credits list the front end's credits screen rolls; built from the master pack's credits sub-file.
// Nothing is kept yet: the credits screen reads it when it lands.
#pragma once

class CCreditMgr {
  public:
    static void initialize(void*) {}
};
