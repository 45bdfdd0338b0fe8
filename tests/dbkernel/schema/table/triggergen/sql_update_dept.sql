trigger tU_DEPT on DEPT for UPDATE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
if TRIGGER_NESTLEVEL(OBJECT_ID('tU_DEPT')) > 1
  return

Declare
  @DBKERNEL_USER_ID int,
  @DBKERNEL_HOST_DATABASE_ID int,
  @DBKERNEL_SERVER_DATE DateTime

set @DBKERNEL_USER_ID = (select USER_ID From KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
set @DBKERNEL_HOST_DATABASE_ID = (select top 1 RM_DATABASES_ID from RM_DATABASES where IS_LOCAL = 1)
set @DBKERNEL_SERVER_DATE = GetDate()
set @DBKERNEL_SERVER_DATE = DateAdd(ms, -DatePart(ms, @DBKERNEL_SERVER_DATE), @DBKERNEL_SERVER_DATE)

update t set
  KRN_CREATE_DATE = coalesce(d.KRN_CREATE_DATE, i.KRN_CREATE_DATE),
  KRN_CREATE_USER_ID = coalesce(d.KRN_CREATE_USER_ID, i.KRN_CREATE_USER_ID),
  KRN_CREATE_DATABASE_ID = coalesce(d.KRN_CREATE_DATABASE_ID, i.KRN_CREATE_DATABASE_ID),
  KRN_GUID = coalesce(d.KRN_GUID, i.KRN_GUID),
  KRN_MODIFY_DATE = @DBKERNEL_SERVER_DATE,
  KRN_MODIFY_USER_ID = @DBKERNEL_USER_ID,
  KRN_MODIFY_DATABASE_ID = @DBKERNEL_HOST_DATABASE_ID
from DEPT t, inserted i, deleted d
where t.DEPT_ID = i.DEPT_ID
  and i.DEPT_ID = d.DEPT_ID

insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, ACTION, KRN_GUID, EXTERNAL_USER_ID)
select 'DEPT', DEPT_ID, 'U', KRN_GUID,
  (select top 1 USER_ID from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
from deleted

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errmsg)
  rollback transaction
end
