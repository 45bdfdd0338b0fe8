trigger tU_HOOKED on HOOKED for UPDATE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @Changed int
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
--------- Begin of user section -----------

if update(HOOKED_ID)
  select @Changed = 1

---------- End of user section ------------
if TRIGGER_NESTLEVEL(OBJECT_ID('tU_HOOKED')) > 1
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
from HOOKED t, inserted i, deleted d
where t.HOOKED_ID = i.HOOKED_ID
  and i.HOOKED_ID = d.HOOKED_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errmsg)
  rollback transaction
end
