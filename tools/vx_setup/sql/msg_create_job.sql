declare @db sysname, @jobName sysname, @scheduleName sysname, @stepName sysname, @jobId uniqueidentifier
set @db = <DATABASENAME>
set @jobName = N'JOB_MSG_DELETE_DEAD_' + @db
set @scheduleName = N'SHEDULE_MSG_DELETE_DEAD_' + @db
set @stepName = N'STEP_MSG_DELETE_DEAD_' + @db
exec msdb.dbo.sp_add_job @job_name = @jobName, @enabled = 1,
  @description = N'Deleting dead messages', @job_id = @jobId output
exec msdb.dbo.sp_add_jobschedule @job_id = @jobId, @name = @scheduleName, @enabled = 1,
  @freq_type = 4, @freq_interval = 1, @active_start_time = 160000
exec msdb.dbo.sp_add_jobstep @job_id = @jobId, @step_name = @stepName, @subsystem = N'TSQL',
  @database_name = @db, @command = N'EXEC sp_delete_dead_messages',
  @retry_attempts = 5, @retry_interval = 5
exec msdb.dbo.sp_add_jobserver @job_id = @jobId
