; The Windows installer of the client: tessarind.exe and skin/ for the player
; alone (no administrator rights) or for every user of the machine, a Start
; menu shortcut, and an uninstaller listed in "Apps and features".
;
; scripts/package.sh builds it:
;   makensis -DVERSION=x.y.z -DFILES=files.nsh -DOUTFILE=setup.exe -DICON=tessarind.ico tessarind.nsi
; FILES is written from the staged files: the macros TESSARIND_INSTALL_FILES
; and TESSARIND_REMOVE_FILES name each file, so the uninstaller removes
; exactly what the installer put down and nothing the player added.
;
; Switches of the installer and the uninstaller:
;   /S            silent
;   /CurrentUser  for this user: %LOCALAPPDATA%\Programs\Tessarind, HKCU
;   /AllUsers     for every user: Program Files, HKLM (needs administrator
;                 rights; interactively Windows is asked for them, silently
;                 the exit code is 740, ERROR_ELEVATION_REQUIRED)
;   /D=folder     installer only, last and unquoted: the install folder
;   /PURGE        uninstaller only: also remove the player's game data
; Without /CurrentUser or /AllUsers the installer installs for every user
; when it runs with administrator rights (offering the choice on a page),
; else for the current user.

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "makensis -DVERSION=x.y.z: the project's version"
!endif
!ifndef FILES
  !error "makensis -DFILES=...: the generated file list"
!endif
!ifndef OUTFILE
  !error "makensis -DOUTFILE=...: the installer to write"
!endif
!ifndef ICON
  !error "makensis -DICON=...: the application icon"
!endif

!define APP_NAME "Tessarind"
!define PUBLISHER "Tessarind"
!define EXE "tessarind.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessarind"
!define ERROR_ELEVATION_REQUIRED 740
!define ERROR_OLD_WIN_VERSION 1150
!define NO_BROWSER_NOTICE "Tessarind plays through Microsoft Edge or Google Chrome, and neither was found on this computer. Install one of them before you play."

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; The installer and the uninstaller start with the rights of whoever runs
; them: a per-user install never asks for elevation. Per-machine mode is
; open whenever the process has administrator rights (MultiUser's AllUsers
; logic, enabled here without making every start request elevation).
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_EXECUTIONLEVEL_ALLUSERS
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP_NAME}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION OnInstallModeChosen
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include x64.nsh

!include "${FILES}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Remove Tessarind"
!define MUI_PAGE_HEADER_SUBTEXT "Choose whether your game data goes too."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tessarind is removed from this computer. Your game data (sign-in, cookies and cache of the game pages) stays unless you tick it."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP_NAME} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

; --- installing ---------------------------------------------------------

Section "-Install"
  SetOutPath "$INSTDIR"
  !insertmacro TESSARIND_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  Call WriteUninstallEntry
  Call CheckForEdgeOrChrome
SectionEnd

; "Apps and features": the entry under HKCU or HKLM, as the mode chose
; (SHCTX follows SetShellVarContext). The uninstall commands carry the mode,
; so the uninstaller removes the entry it belongs to.
Function WriteUninstallEntry
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $R0 "/AllUsers"
  ${Else}
    StrCpy $R0 "/CurrentUser"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $R0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S $R0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

; The folder given with /D= (NSIS sets $INSTDIR from it before .onInit;
; choosing a mode would overwrite it).
Var CommandLineInstDir

; A folder given with /D= wins; else a reinstall goes where the last install
; of the same mode went.
Function OnInstallModeChosen
  ${If} $CommandLineInstDir != ""
    StrCpy $INSTDIR $CommandLineInstDir
    Return
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; --- the browser the client drives ---------------------------------------

; $R9 = the first of `path` that exists, unless one was found already.
!macro ProbeBrowserFile path
  ${If} $R9 == ""
  ${AndIf} ${FileExists} "${path}"
    StrCpy $R9 "${path}"
  ${EndIf}
!macroend

; The same for where an App Paths registration under `root` points.
!macro ProbeBrowserAppPath root exe
  ${If} $R9 == ""
    ReadRegStr $R8 ${root} "Software\Microsoft\Windows\CurrentVersion\App Paths\${exe}" ""
    StrCpy $R7 $R8 1
    ${If} $R7 == '"'
      StrCpy $R8 $R8 "" 1
      StrCpy $R8 $R8 -1
    ${EndIf}
    ${If} $R8 != ""
      !insertmacro ProbeBrowserFile "$R8"
    ${EndIf}
  ${EndIf}
!macroend

; The client drives an installed Microsoft Edge or Google Chrome. Look where
; the client looks (both program folders, the player's local folder, the App
; Paths registrations) and say so when neither is there; install anyway.
Function CheckForEdgeOrChrome
  StrCpy $R9 ""
  SetShellVarContext current
  !insertmacro ProbeBrowserFile "$PROGRAMFILES32\Microsoft\Edge\Application\msedge.exe"
  !insertmacro ProbeBrowserFile "$PROGRAMFILES64\Microsoft\Edge\Application\msedge.exe"
  !insertmacro ProbeBrowserFile "$LOCALAPPDATA\Microsoft\Edge\Application\msedge.exe"
  !insertmacro ProbeBrowserFile "$PROGRAMFILES32\Google\Chrome\Application\chrome.exe"
  !insertmacro ProbeBrowserFile "$PROGRAMFILES64\Google\Chrome\Application\chrome.exe"
  !insertmacro ProbeBrowserFile "$LOCALAPPDATA\Google\Chrome\Application\chrome.exe"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
  !insertmacro ProbeBrowserAppPath HKCU "msedge.exe"
  !insertmacro ProbeBrowserAppPath HKCU "chrome.exe"
  !insertmacro ProbeBrowserAppPath HKLM "msedge.exe"
  !insertmacro ProbeBrowserAppPath HKLM "chrome.exe"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro ProbeBrowserAppPath HKLM "msedge.exe"
    !insertmacro ProbeBrowserAppPath HKLM "chrome.exe"
    SetRegView 32
  ${EndIf}
  ${If} $R9 == ""
    DetailPrint "${NO_BROWSER_NOTICE}"
    ; Silent installs show nothing: the line goes to the debug output
    ; (DebugView, or Wine's +debugstr channel) and the install goes on.
    System::Call 'kernel32::OutputDebugStringW(w "${APP_NAME} setup: ${NO_BROWSER_NOTICE}")'
    MessageBox MB_OK|MB_ICONINFORMATION "${NO_BROWSER_NOTICE}" /SD IDOK
  ${Else}
    DetailPrint "Web browser for the game: $R9"
  ${EndIf}
FunctionEnd

; --- rights --------------------------------------------------------------

; /AllUsers without administrator rights: silently, fail with
; ERROR_ELEVATION_REQUIRED; interactively, ask Windows to start `program`
; again with the rights (it prompts) and end this instance.
!macro RIGHTS_FOR_ALL_USERS UN
Function ${UN}RequireRightsForAllUsers
  ${${UN}GetParameters} $R0
  ClearErrors
  ${${UN}GetOptions} $R0 "/AllUsers" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  UserInfo::GetAccountType
  Pop $R1
  ${If} $R1 == "Admin"
  ${OrIf} $R1 == "Power"
    Return
  ${EndIf}
  SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
  ${IfNot} ${Silent}
    !if "${UN}" == "un."
      ; The uninstaller runs from a copy in the temporary folder; start the
      ; installed one again, which makes its own copy.
      ExecShell "runas" "$INSTDIR\${UNINSTALLER}" "/AllUsers"
    !else
      ExecShell "runas" "$EXEPATH" "$R0"
    !endif
  ${EndIf}
  Quit
FunctionEnd
!macroend
!insertmacro RIGHTS_FOR_ALL_USERS ""
!insertmacro RIGHTS_FOR_ALL_USERS "un."

Function .onInit
  ; The client talks to its browser over WinHTTP's WebSocket API, which
  ; Windows has from version 8 on: where it is missing the client would not
  ; even load. Ask WinHTTP itself rather than the version number, which
  ; compatibility settings (and Wine's prefixes) report as they like.
  StrCpy $1 0
  System::Call 'kernel32::LoadLibraryW(w "winhttp.dll") i.r0'
  ${If} $0 <> 0
    System::Call 'kernel32::GetProcAddress(i r0, m "WinHttpWebSocketCompleteUpgrade") i.r1'
    System::Call 'kernel32::FreeLibrary(i r0)'
  ${EndIf}
  ${If} $1 = 0
    MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} needs Windows 8 or later." /SD IDOK
    SetErrorLevel ${ERROR_OLD_WIN_VERSION}
    Quit
  ${EndIf}
  Call RequireRightsForAllUsers
  StrCpy $CommandLineInstDir $INSTDIR
  !insertmacro MULTIUSER_INIT
FunctionEnd

; --- uninstalling --------------------------------------------------------

Section "un.Tessarind" UnSecProgram
  SectionIn RO
  !insertmacro TESSARIND_REMOVE_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
SectionEnd

Section /o "un.My game data (sign-in, cookies, cache)" UnSecData
  Call un.PurgeGameData
SectionEnd

; Last, so the entry stays as long as anything it names does. Only the entry
; of this install: another install of the same mode elsewhere keeps its own.
Section "-un.Unregister"
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

; The client's engine keeps its Chromium profile directly in the player's
; roaming application-data folder (%APPDATA%). Only the entries a Chromium
; profile consists of go, by name, and a %APPDATA%\Tessarind folder; never
; %APPDATA% itself or anything else in it. The player's own %APPDATA%, also
; for a per-machine install.
!macro PURGE_ENTRY name
  RMDir /r "$APPDATA\${name}"
  Delete "$APPDATA\${name}"
!macroend

Function un.PurgeGameData
  SetShellVarContext current
  ${If} $APPDATA != ""
  ${AndIf} ${FileExists} "$APPDATA\*.*"
    DetailPrint "Removing the game data from $APPDATA"
    !insertmacro PURGE_ENTRY "Default"
    !insertmacro PURGE_ENTRY "Local State"
    !insertmacro PURGE_ENTRY "Last Version"
    !insertmacro PURGE_ENTRY "Last Browser"
    !insertmacro PURGE_ENTRY "First Run"
    !insertmacro PURGE_ENTRY "Variations"
    !insertmacro PURGE_ENTRY "DevToolsActivePort"
    !insertmacro PURGE_ENTRY "lockfile"
    !insertmacro PURGE_ENTRY "SingletonLock"
    !insertmacro PURGE_ENTRY "SingletonCookie"
    !insertmacro PURGE_ENTRY "SingletonSocket"
    !insertmacro PURGE_ENTRY "CrashpadMetrics-active.pma"
    !insertmacro PURGE_ENTRY "BrowserMetrics"
    !insertmacro PURGE_ENTRY "Crashpad"
    !insertmacro PURGE_ENTRY "GPUPersistentCache"
    !insertmacro PURGE_ENTRY "GrShaderCache"
    !insertmacro PURGE_ENTRY "GraphiteDawnCache"
    !insertmacro PURGE_ENTRY "ShaderCache"
    !insertmacro PURGE_ENTRY "NativeMessagingHosts"
    !insertmacro PURGE_ENTRY "OptimizationGuideModelsManifest"
    !insertmacro PURGE_ENTRY "Safe Browsing"
    !insertmacro PURGE_ENTRY "component_crx_cache"
    !insertmacro PURGE_ENTRY "extensions_crx_cache"
    !insertmacro PURGE_ENTRY "segmentation_platform"
    !insertmacro PURGE_ENTRY "Tessarind"
  ${EndIf}
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.RequireRightsForAllUsers
  !insertmacro MULTIUSER_UNINIT
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd
