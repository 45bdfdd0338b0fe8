declare @db sysname, @jobName sysname, @scheduleName sysname, @stepName sysname, @jobId uniqueidentifier
set @db = <DATABASENAME>
set @jobName = N'JOB_CANCELING_EXCEED_PATDIR_' + @db
set @scheduleName = N'SHEDULE_CANCELING_EXCEED_PATDIR_' + @db
set @stepName = N'STEP_CANCELING_EXCEED_PATDIR_' + @db
if exists (select job_id from msdb.dbo.sysjobs where name = @jobName)
  exec msdb.dbo.sp_delete_job @job_name = @jobName
exec msdb.dbo.sp_add_job @job_name = @jobName, @enabled = 1,
  @description = N'Canceling exceed patdirections', @job_id = @jobId output
exec msdb.dbo.sp_add_jobschedule @job_id = @jobId, @name = @scheduleName, @enabled = 1,
  @freq_type = 4, @freq_interval = 1, @active_start_time = 235900
exec msdb.dbo.sp_add_jobstep @job_id = @jobId, @step_name = @stepName, @subsystem = N'TSQL',
  @database_name = @db, @command = N'exec sp_CancelExceedPatdir',
  @retry_attempts = 5, @retry_interval = 5
exec msdb.dbo.sp_add_jobserver @job_id = @jobId, @server_name = N'(local)'
