; The Windows installer of the client: tessarind.exe and skin/ for the player
; alone (no administrator rights) or for every user of the machine, a Start
; menu shortcut, and an uninstaller listed in "Apps and features".
;
; scripts/package.sh builds it:
;   makensis -DVERSION=x.y.z -DFILES=files.nsh -DOUTFILE=setup.exe -DICON=tessarind.ico tessarind.nsi
; FILES is written from the staged files: the macros TESSARIND_INSTALL_FILES
; and TESSARIND_REMOVE_FILES name each file, so the uninstaller removes
; exactly what the installer put down and nothing the player added;
; TESSARIND_FOR_EACH_FOLDER names the folders they go to, and
; TESSARIND_FILES_BYTES is what they take. It also holds the browser
; profile's entries (installer/profile-entries.txt) for the purge.
;
; Switches of the installer and the uninstaller:
;   /S            silent
;   /CurrentUser  for this user: %LOCALAPPDATA%\Programs\Tessarind, HKCU
;   /AllUsers     for every user: Program Files, HKLM (needs administrator
;                 rights; interactively Windows is asked for them, silently
;                 the exit code is 740, ERROR_ELEVATION_REQUIRED)
;   /D=folder     installer only, last and unquoted: the install folder
;   /PURGE        uninstaller only: also remove the player's game data
;                 (game_data.nsh says whose, and what)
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
; In the install folder: which of the folders the files went to the
; installer made, so the uninstaller removes no folder it did not make.
!define INSTALL_RECORD "uninstall.ini"
!define NO_BROWSER_NOTICE "Tessarind plays through Microsoft Edge or Google Chrome, and neither was found on this computer. Install one of them before you play."

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
; A drive's root (/D=D:\) is a folder like any other: only the installer's
; files go in and come out again, no folder it did not make is removed, and
; nothing walks the drive.
AllowRootDirInstall true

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
!include "game_data.nsh"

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

; The folders that are not there yet, noted before the first is made (a
; drive's root, or a folder of the player's, may hold one of the same name
; already); then, once the install folder exists, written to its record.
; A reinstall keeps what the record says from before.
!macro NOTE_NEW_FOLDER rel
  ${IfNot} ${FileExists} "$INSTDIR${rel}\*.*"
    WriteINIStr "$PLUGINSDIR\new-folders.ini" "Made" "folder${rel}" "yes"
  ${EndIf}
!macroend
!macro RECORD_NEW_FOLDER rel
  ReadINIStr $0 "$PLUGINSDIR\new-folders.ini" "Made" "folder${rel}"
  ${If} $0 == "yes"
    WriteINIStr "$INSTDIR\${INSTALL_RECORD}" "Made" "folder${rel}" "yes"
  ${EndIf}
!macroend

Section "-Install"
  InitPluginsDir
  !insertmacro TESSARIND_FOR_EACH_FOLDER NOTE_NEW_FOLDER
  SetOutPath "$INSTDIR"
  !insertmacro TESSARIND_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  SetOutPath "$INSTDIR"
  !insertmacro TESSARIND_FOR_EACH_FOLDER RECORD_NEW_FOLDER
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  Call WriteUninstallEntry
  Call CheckForEdgeOrChrome
SectionEnd

; The install folder as the uninstall entry names it: a drive's root with
; its backslash ("C:\"; NSIS keeps $INSTDIR as "C:", which Windows reads as
; the current folder of drive C).
!macro ENTRY_LOCATION out
  StrCpy ${out} $INSTDIR 1 -1
  ${If} ${out} == ":"
    StrCpy ${out} "$INSTDIR\"
  ${Else}
    StrCpy ${out} $INSTDIR
  ${EndIf}
!macroend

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
  !insertmacro ENTRY_LOCATION $R1
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$R1"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $R0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S $R0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KB: the files as counted when packaging, and the uninstaller. Never
  ; the folder's whole content: it may be a drive's root.
  StrCpy $0 0
  ClearErrors
  FileOpen $1 "$INSTDIR\${UNINSTALLER}" r
  ${IfNot} ${Errors}
    FileSeek $1 0 END $0
    FileClose $1
  ${EndIf}
  IntOp $0 $0 + ${TESSARIND_FILES_BYTES}
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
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

; A folder the installer made, once empty; the record goes before the
; install folder itself.
!macro REMOVE_MADE_FOLDER rel
  ReadINIStr $0 "$INSTDIR\${INSTALL_RECORD}" "Made" "folder${rel}"
  !if "${rel}" == ""
    Delete "$INSTDIR\${INSTALL_RECORD}"
  !endif
  ${If} $0 == "yes"
    RMDir "$INSTDIR${rel}"
  ${EndIf}
!macroend

Section "un.Tessarind" UnSecProgram
  SectionIn RO
  !insertmacro TESSARIND_REMOVE_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro TESSARIND_FOR_EACH_FOLDER REMOVE_MADE_FOLDER
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
SectionEnd

Section /o "un.My game data (sign-in, cookies, cache)" UnSecData
  Call un.PurgeGameData
SectionEnd

; Last, so the entry stays as long as anything it names does. Only the entry
; of this install: another install of the same mode elsewhere keeps its own.
Section "-un.Unregister"
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  !insertmacro ENTRY_LOCATION $1
  ${If} $0 == $1
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

!insertmacro TESSARIND_GAME_DATA_FUNCTIONS "un."

; The game data of the user the uninstall is for (game_data.nsh): for a
; per-machine install only when the uninstaller runs as the user signed in
; to the session; never another account's.
Function un.PurgeGameData
  SetShellVarContext current
  Call un.SessionUserSid
  StrCpy $R2 $R0
  StrCpy $R3 $R1
  Call un.ProcessUserSid
  StrCpy $R1 $R0
  StrCpy $R0 $MultiUser.InstallMode
  StrCpy $R4 $APPDATA
  Call un.ChooseGameDataFolder
  ${If} $GameDataFolder == ""
    DetailPrint "The game data stays: $GameDataWhy."
    System::Call 'kernel32::OutputDebugStringW(w "${APP_NAME} uninstall: the game data stays: $GameDataWhy")'
    MessageBox MB_OK|MB_ICONINFORMATION "${APP_NAME} is removed, but not the game data: $GameDataWhy." /SD IDOK
  ${EndIf}
  Call un.PurgeGameDataIn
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
