// The program's settings: the values the landed modules take from outside
// (server domains and the host look-up override, the file server's port,
// the path-finding library, web sites, the report mail server, public keys and pinned digests, the
// key-exchange group, the build's program file id), all set here, in one
// place, at start-up.
//
// They come from a settings profile: the file named by the environment
// variable TALLOWIN_SETTINGS, else "Settings.ini" in the program's folder
// when it exists. A missing file or key keeps the module's default; a value
// a module refuses is logged and changes nothing.
//
//   [Servers]  Domain, PortalDomain, Hosts ("name=127.0.0.x ..."), FilePort
//   [Web]      Product, Account, Help, Wiki, Publisher, PublisherHelp, Store,
//              SecondProduct (base addresses), Opener (the browser program)
//   [Mail]     ReportServer ("host[:port]")
//   [Map]      PathLibrary: the absolute path of the path-finding library
//              that answers for maps carrying its navigation mesh
//   [Security] PatchKey, CredentialKey (hex modulus, then ":" and the
//              exponent), PortalLibrarySha256 (hex), KeyExchange (hex of the
//              136-byte parameter block), DeriveAddends and DeriveMasks
//              (five numbers each, the key-mixing constants)
//   [Agents]   IdLimit: the largest agent id the game server may use
//   [Characters] PlayerIdLimit, MonsterClassLimit: the largest player id and
//              monster class index the game server may name
//   [Update]   BuildFileId
//   [Diag]     EchoHost, ServerHosts (four names separated by blanks),
//              TraceHost: the network diagnostics' targets
#pragma once

// Reads the settings profile and sets every setting it names.
void MainApplySettings();
// The same from a given profile (tests); false when it cannot be read.
bool MainApplySettingsFrom(const char16_t* path);
// The file servers' port the settings name (FilePort), 0 when they name none.
unsigned MainGetSettingsFilePort();
