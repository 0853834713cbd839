// The sound device interface: every sound output goes through one current
// device object. Buffers are opaque and reference counted by the device; the
// engine keeps one reference per owner and gives it back with ReleaseBuffer.
#pragma once

#include "engine/sound/mp3/mp3api.h"

#include <cstdint>

struct SndInfo;
struct SndReverbProps;
struct SndOcclusion;

// The 18-byte PCM wave format record (always 16-bit PCM here).
typedef Mp3WaveFormat SndWaveFormat;

struct SndBuffer; // a device's buffer object

class CSndDevice
{
  public:
    virtual void AddRefBuffer(SndBuffer* buffer) = 0;
    virtual SndBuffer* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                                   const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndBuffer* DuplicateBuffer(SndBuffer* buffer) = 0;
    virtual bool HasFailed() = 0;
    virtual unsigned GetHardwareBufferCount() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual unsigned GetEaxLevel() = 0;
    virtual unsigned GetHardware2dVoices() = 0;
    virtual unsigned GetHardware3dVoices() = 0;
    virtual bool GetPlayPosition(SndBuffer* buffer, uint32_t* bytes) = 0;
    virtual unsigned GetSpeakerMode() = 0;
    virtual const char* GetVendorName() = 0;
    virtual bool Init() = 0;
    virtual bool Lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                      uint32_t* bytes1, void** ptr2, uint32_t* bytes2) = 0;
    virtual void Play(const SndInfo& info, const SndWaveFormat& format, SndBuffer* buffer) = 0;
    virtual bool IsPlaying(SndBuffer* buffer) = 0;
    virtual void ReleaseBuffer(SndBuffer* buffer) = 0;
    virtual void SetMaxEaxLevel(unsigned level) = 0;
    virtual void SetMaxHardwareBuffers(unsigned count) = 0;
    virtual void SetOptimizeStereo(bool on) = 0;
    virtual void SetRolloff(float rolloff, float minScale, float maxScale, float defaultRange) = 0;
    virtual void ClearFailure() = 0;
    virtual void EndLoop(SndBuffer* buffer) = 0;
    virtual void DeviceUpdate() = 0;
    virtual void SetFrequency(SndBuffer* buffer, uint32_t samplesPerSec) = 0;
    virtual void UpdateListener(const float position[3], const float forward[3]) = 0;
    virtual void SetReverb(const SndReverbProps& props) = 0;
    virtual void SetPan(SndBuffer* buffer, float pan) = 0;
    virtual void SetPosition(SndBuffer* buffer, const float position[3]) = 0;
    virtual void SetOcclusion(SndBuffer* buffer, const SndOcclusion& block) = 0;
    virtual void SetVolume(SndBuffer* buffer, int32_t millibels) = 0;
    virtual void Unlock(SndBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2,
                        uint32_t bytes2) = 0;

  protected:
    ~CSndDevice() = default;
};

// The four devices that exist for the whole run.
CSndDevice* SndGetFmodDevice();
CSndDevice* SndGetDsDevice();
CSndDevice* SndGetMuteDevice();
CSndDevice* SndGetNullDevice();
