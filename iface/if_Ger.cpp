// TIFACE_GER's base behaviour. No state beyond the fields, no lock.
#include "iface/if_Ger.h"

// Without a transport the operations succeed quietly: reads give an empty string, status is 0.
// ReadAnswer and Reset call the virtual ReadLine and ClearInput, so overriding those changes them
// too.
void TIFACE_GER::DoTrace(std::int32_t Direction, const std::string& Text) {
  if (OnTrace) OnTrace(this, Direction, Text);
}

void TIFACE_GER::Open(std::int32_t, std::uint16_t) {}
void TIFACE_GER::Cancel() {}
// Only sets the flag; a waiting thread must look at it itself.
void TIFACE_GER::Abort() { FAbortRequested = true; }
std::int32_t TIFACE_GER::GetStatus() { return 0; }
std::int32_t TIFACE_GER::GetExtStatus() { return 0; }
void TIFACE_GER::ReadLine(std::string& S) { S.clear(); }
void TIFACE_GER::WriteLine(const std::string&) {}
void TIFACE_GER::ReadAnswer(std::string& S) { ReadLine(S); }
void TIFACE_GER::ReadLine(std::string& S, std::uint32_t) { S.clear(); }
void TIFACE_GER::ReadAnswer(std::string& S, std::uint32_t TimeoutMs) { ReadLine(S, TimeoutMs); }
void TIFACE_GER::ClearInput() {}
void TIFACE_GER::Reset(std::int32_t) { ClearInput(); }
void TIFACE_GER::SetPriority(std::int32_t) {}
