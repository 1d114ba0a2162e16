@echo off
rem Extract with Kelp: drop a game folder or a .dat archive on this file in Explorer. kelpx.exe,
rem beside it, extracts it into a new folder Documents\Kelp\<dropped name>, which then opens.
rem The window waits for a key at the end, so that what happened can be read.
setlocal EnableExtensions DisableDelayedExpansion
set "kelpx=%~dp0kelpx.exe"
set status=0
if "%~1"=="" (
  echo Drop a game folder or a .dat archive on "%~nx0" in Explorer: its files are
  echo extracted into a new folder under Documents\Kelp, which then opens.
  set status=1
  goto end
)

rem Explorer's Documents folder, wherever it was moved; the registry keeps it unexpanded.
set "documents="
for /f "tokens=1,2,*" %%a in ('reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders" /v Personal 2^>nul') do (
  if /i "%%a"=="Personal" set "documents=%%c"
)
if defined documents call set "documents=%documents%"
if not defined documents set "documents=%USERPROFILE%\Documents"

:next
if not exist "%~1" (
  echo Extract with Kelp: "%~1" does not exist.
  if %status%==0 set status=1
  goto shift
)
rem A folder keeps its whole name, an archive loses its extension; a name in use gets a number.
set "name=%~nx1"
if not exist "%~1\*" set "name=%~n1"
set "base=%documents%\Kelp\%name%"
set "target=%base%"
set number=1
:free
if not exist "%target%" goto extract
set /a number+=1
set "target=%base% (%number%)"
goto free

:extract
echo Extracting "%~1"
echo into "%target%"
"%kelpx%" extract -C "%target%" "%~1"
if errorlevel 1 goto failed
call explorer "%target%"
goto shift
:failed
rem The status is the worst of the drops', as kelpx's own statuses rank.
set failure=%errorlevel%
if %failure% gtr %status% set status=%failure%
echo Extract with Kelp: kelpx stopped with status %failure%.

:shift
shift
if not "%~1"=="" (
  echo.
  goto next
)

:end
echo.
pause
exit /b %status%
