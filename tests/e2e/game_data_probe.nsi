; A test driver for the uninstaller's purge (installer/game_data.nsh): the
; same functions, run outside an uninstaller with the identities on its
; command line in place of the session's, which a Wine prefix cannot vary
; (it has one user). test_package.py builds and runs it:
;   makensis -DFILES=files.nsh -DINSTALLER=<repo>/installer -DOUTFILE=probe.exe game_data_probe.nsi
;   probe.exe /OUT=C:\result.txt /MODE=AllUsers|CurrentUser /PROCESS=<sid> /SESSION=<sid>
;   probe.exe /OUT=C:\result.txt /MODE=... /REAL      (the identities as the uninstaller finds them)
; It decides whose folder to purge, purges it as the uninstaller would, and
; writes what it saw and did to the /OUT file, one key=value a line.

Unicode true
SilentInstall silent
RequestExecutionLevel user
OutFile "${OUTFILE}"

!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"
!include "${INSTALLER}/game_data.nsh"

!insertmacro TESSARIND_GAME_DATA_FUNCTIONS ""

Section
SectionEnd

Function .onInit
  ${GetParameters} $9
  ${GetOptions} $9 "/OUT=" $8
  ${GetOptions} $9 "/MODE=" $7
  ClearErrors
  ${GetOptions} $9 "/REAL" $0
  ${If} ${Errors}
    ${GetOptions} $9 "/PROCESS=" $R1
    ${GetOptions} $9 "/SESSION=" $R2
    StrCpy $R3 "VM\player"
  ${Else}
    Call SessionUserSid
    StrCpy $R2 $R0
    StrCpy $R3 $R1
    Call ProcessUserSid
    StrCpy $R1 $R0
  ${EndIf}
  StrCpy $R0 $7
  SetShellVarContext current
  StrCpy $R4 $APPDATA
  Call ChooseGameDataFolder
  Call PurgeGameDataIn
  FileOpen $6 $8 w
  FileWrite $6 "process=$R1$\r$\nsession=$R2$\r$\nname=$R3$\r$\nroaming=$R4$\r$\n"
  FileWrite $6 "folder=$GameDataFolder$\r$\nclaim=$GameDataClaim$\r$\nwhy=$GameDataWhy$\r$\n"
  FileClose $6
  ; Quitting from .onInit would otherwise end with 2, aborted.
  SetErrorLevel 0
  Quit
FunctionEnd
