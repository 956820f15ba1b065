// The maker of sound readers for global sound ids.
#pragma once

class CSoundReader;

class CSoundFactory {
  public:
    // The reader that plays global sound id; null while no sound is loaded.
    static CSoundReader* getReader(int id);
};
