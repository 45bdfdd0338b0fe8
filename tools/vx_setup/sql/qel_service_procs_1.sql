if exists (select * from sysobjects where name = 'QEL_SERVICE_RegisterService' and xtype = 'P')
  drop procedure QEL_SERVICE_RegisterService
go
create procedure QEL_SERVICE_RegisterService
  @srv_host varchar(100),
  @srv_ip varchar(20),
  @srv_port int,
  @srv_name varchar(100),
  @srv_label varchar(255),
  @srv_curStatus int,
  @QEL_SERVICE_MONITOR_ID int output
as
begin
  set nocount on
  select @QEL_SERVICE_MONITOR_ID = null
  select @QEL_SERVICE_MONITOR_ID = QEL_SERVICE_MONITOR_ID from QEL_SERVICE_MONITOR
   where SRV_HOST = @srv_host and SRV_PORT = @srv_port and SRV_NAME = @srv_name
  if @QEL_SERVICE_MONITOR_ID is null
  begin
    exec up_get_id 'QEL_SERVICE_MONITOR', 1, @QEL_SERVICE_MONITOR_ID output
    insert into QEL_SERVICE_MONITOR (QEL_SERVICE_MONITOR_ID, SRV_HOST, SRV_IP, SRV_PORT, SRV_NAME, SRV_LABEL,
                                     STATUS, LAST_UPDATE, MANUAL_STATUS)
    values (@QEL_SERVICE_MONITOR_ID, @srv_host, @srv_ip, @srv_port, @srv_name, @srv_label,
            @srv_curStatus, getdate(), 0)
  end
  else
    update QEL_SERVICE_MONITOR
       set STATUS = @srv_curStatus, LAST_UPDATE = getdate(), SRV_HOST = @srv_host, SRV_IP = @srv_ip,
           SRV_PORT = @srv_port, SRV_LABEL = @srv_label
     where QEL_SERVICE_MONITOR_ID = @QEL_SERVICE_MONITOR_ID
end
go
grant execute on QEL_SERVICE_RegisterService to public
go
if exists (select * from sysobjects where name = 'QEL_SERVICE_CheckNewCommands' and xtype = 'P')
  drop procedure QEL_SERVICE_CheckNewCommands
go
create procedure QEL_SERVICE_CheckNewCommands
  @srv_host varchar(100),
  @srv_port int,
  @srv_name varchar(100),
  @srv_curStatus int,
  @srv_curCommandToExec int output
as
begin
  set nocount on
  declare @id int
  select @id = null
  select @id = QEL_SERVICE_MONITOR_ID, @srv_curCommandToExec = isnull(MANUAL_STATUS, 0) from QEL_SERVICE_MONITOR
   where SRV_HOST = @srv_host and SRV_PORT = @srv_port and SRV_NAME = @srv_name
  if @id is null
    select @srv_curCommandToExec = -1
  else
    update QEL_SERVICE_MONITOR set STATUS = @srv_curStatus, LAST_UPDATE = getdate()
     where QEL_SERVICE_MONITOR_ID = @id
end
go
grant execute on QEL_SERVICE_CheckNewCommands to public
go
