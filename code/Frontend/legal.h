// The legal and maker's logo screens shown while the entry loads the master pack. Nothing is drawn yet:
// the front end draws them when it lands.
#pragma once

class CLegal {
  public:
    CLegal() {}
    ~CLegal() {}
    void updateLegal() {}
    void updateQuorvaneLogo(void*) {}
};
