// Installs the character, mission, item and agent view queries that the
// skill controls read (uiskillsvc.h); the UI calls it when it starts.
#pragma once

void UiSkillInstallClientEnv();
