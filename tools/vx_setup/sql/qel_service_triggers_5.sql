if object_id('dbo.QEL_LocalNodeCode') is not null
  drop function dbo.QEL_LocalNodeCode
go
-- The code (QEL_NODE.CODE) of this installation's own node: the value of the
-- parameter QEL_LOCAL_NODE_CODE that belongs to no node, unit or
-- configuration.  Empty or missing, the event triggers do nothing.
create function dbo.QEL_LocalNodeCode() returns varchar(255)
as
begin
  declare @code varchar(255)
  select @code = VALUE from QEL_PARAMS
   where CODE = 'QEL_LOCAL_NODE_CODE' and QEL_NODE_ID is null and QEL_UNIT_ID is null
     and QEL_UNIT_CONFIG_ID is null and QEL_NODE_CONFIG_ID is null and QEL_CONFIG_ID is null
     and QEL_ELEMENT_ID is null
  return isnull(@code, '')
end
go
grant execute on dbo.QEL_LocalNodeCode to public
go
if exists (select * from sysobjects where name = 'QEL_ALL_COMMANDS' and xtype = 'TR')
  drop trigger QEL_ALL_COMMANDS
go
create trigger QEL_ALL_COMMANDS on QEL_COMMANDS for insert, update as
begin
  set nocount on
  if not (not exists (select * from deleted) or update(PROCESS_STATUS) or update(LAST_ACTIVITY) or update(BEGIN_DATE) or update(END_DATE))
    return
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  -- Only commands of this node to its subordinate nodes and of the parent
  -- node to this node raise events.
  if exists (select * from inserted i
              where not (i.QEL_OWNER_NODE_ID = @node and i.PROCESS_STATUS = 0
                         and exists (select * from QEL_NODE s where s.QEL_NODE_ID = i.QEL_NODE_ID and s.MAIN_NODE_ID = @node))
                and not (i.QEL_OWNER_NODE_ID = @parent and i.QEL_NODE_ID = @node and i.PROCESS_STATUS <> 0))
    return
  declare rows_cursor cursor local for
    select i.QEL_COMMANDS_ID, case when i.QEL_OWNER_NODE_ID = @node then i.QEL_NODE_ID else @parent end,
           case when i.QEL_OWNER_NODE_ID = @node then 'SRV_QEL_COMMANDS' else 'CTRL_QEL_COMMANDS' end
      from inserted i
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.0001)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_COMMAND_LOG' and xtype = 'TR')
  drop trigger CTRL_QEL_COMMAND_LOG
go
create trigger CTRL_QEL_COMMAND_LOG on QEL_COMMAND_LOG for insert as
begin
  set nocount on
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.QEL_COMMAND_LOG_ID, @parent, 'CTRL_QEL_COMMAND_LOG'
      from inserted i join QEL_COMMANDS c on c.QEL_COMMANDS_ID = i.QEL_COMMANDS_ID
     where c.QEL_OWNER_NODE_ID = @parent and c.QEL_NODE_ID = @node
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.0005)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_COMMAND_ERRORS' and xtype = 'TR')
  drop trigger CTRL_QEL_COMMAND_ERRORS
go
create trigger CTRL_QEL_COMMAND_ERRORS on QEL_COMMAND_ERRORS for insert as
begin
  set nocount on
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.QEL_COMMAND_ERRORS_ID, @parent, 'CTRL_QEL_COMMAND_ERRORS'
      from inserted i join QEL_COMMANDS c on c.QEL_COMMANDS_ID = i.QEL_COMMANDS_ID
     where c.QEL_OWNER_NODE_ID = @parent and c.QEL_NODE_ID = @node
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.0005)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_UNIT_CONFIG' and xtype = 'TR')
  drop trigger CTRL_QEL_UNIT_CONFIG
go
create trigger CTRL_QEL_UNIT_CONFIG on QEL_UNIT_CONFIG for insert, update as
begin
  set nocount on
  if not (not exists (select * from deleted) or update(QEL_CONFIG_VER) or update(STATUS))
    return
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.QEL_UNIT_CONFIG_ID, @parent, 'CTRL_QEL_UNIT_CONFIG'
      from inserted i join QEL_NODE_CONFIG nc on nc.QEL_NODE_CONFIG_ID = i.QEL_NODE_CONFIG_ID
      join QEL_CONFIG g on g.QEL_CONFIG_ID = nc.QEL_CONFIG_ID
     where nc.QEL_NODE_ID = @node and g.[GLOBAL] = 1 and @parent is not null
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.00015)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_PARAMS' and xtype = 'TR')
  drop trigger CTRL_QEL_PARAMS
go
create trigger CTRL_QEL_PARAMS on QEL_PARAMS for insert, update as
begin
  return
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_NODE_CONFIG' and xtype = 'TR')
  drop trigger CTRL_QEL_NODE_CONFIG
go
create trigger CTRL_QEL_NODE_CONFIG on QEL_NODE_CONFIG for insert, update as
begin
  set nocount on
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.QEL_NODE_CONFIG_ID, @parent, 'CTRL_QEL_NODE_CONFIG'
      from inserted i
     where i.QEL_NODE_ID = @node and @parent is not null
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.00005)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_SERVICE_MONITOR' and xtype = 'TR')
  drop trigger CTRL_QEL_SERVICE_MONITOR
go
create trigger CTRL_QEL_SERVICE_MONITOR on QEL_SERVICE_MONITOR for insert, update as
begin
  set nocount on
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.QEL_SERVICE_MONITOR_ID, @parent, 'CTRL_QEL_SERVICE_MONITOR'
      from inserted i
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.00005)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
if exists (select * from sysobjects where name = 'CTRL_QEL_SERVICES_LOG' and xtype = 'TR')
  drop trigger CTRL_QEL_SERVICES_LOG
go
create trigger CTRL_QEL_SERVICES_LOG on QEL_SERVICES_LOG for insert as
begin
  set nocount on
  declare @node int, @parent int, @rec int, @receiver int, @type varchar(30), @addr varchar(100), @id int
  select @node = QEL_NODE_ID, @parent = MAIN_NODE_ID from QEL_NODE
   where CODE = dbo.QEL_LocalNodeCode() and QEL_UNIT_ID is not null
  if @node is null
    return
  declare rows_cursor cursor local for
    select i.RECORD_ID, @parent, 'CTRL_QEL_SERVICES_LOG'
      from inserted i
  open rows_cursor
  fetch next from rows_cursor into @rec, @receiver, @type
  while @@fetch_status = 0
  begin
    if not exists (select * from HL7_EVENTS where REC_ID = @rec and REC_TYPE = @type)
    begin
      select @addr = null
      select @addr = u.HL7_ADDR from QEL_NODE n join QEL_UNIT u on u.QEL_UNIT_ID = n.QEL_UNIT_ID
       where n.QEL_NODE_ID = @receiver
      if ltrim(isnull(@addr, '')) = ''
      begin
        close rows_cursor
        deallocate rows_cursor
        return
      end
      exec up_get_id 'HL7_EVENTS', 1, @id output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@id, @rec, @type, '', getdate() + 0.00015)
    end
    fetch next from rows_cursor into @rec, @receiver, @type
  end
  close rows_cursor
  deallocate rows_cursor
end
go
