trigger tI_VISIT on VISIT for INSERT as
begin
declare  @numrows int,
         @nullcnt int,
         @validcnt int,
         @errno   int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
select @nullcnt = 0
select @validcnt = count(*) from inserted I
  inner join PERSON Z with (nolock)
    on Z.PERSON_ID = I.PERSON_ID
if @validcnt != @numrows
begin
  select @errno = 51001, @errchild = 'VISIT', @errparent = 'PERSON'
  goto error
end

select @validcnt = count(*) from inserted I
  left join DOCTOR Z with (nolock)
    on Z.DOCTOR_CODE = I.DOCTOR_CODE
  where (I.DOCTOR_CODE is null) or Z.DOCTOR_CODE is not null
if @validcnt != @numrows
begin
  select @errno = 51001, @errchild = 'VISIT', @errparent = 'DOCTOR'
  goto error
end

select @validcnt = count(*) from inserted I
  left join ROOM Z with (nolock)
    on Z.FLOOR_NO = I.ROOM_FLOOR
   and Z.ROOM_NO = I.ROOM_NO
  where (I.ROOM_FLOOR is null
   and I.ROOM_NO is null) or Z.ROOM_NO is not null
if @validcnt != @numrows
begin
  select @errno = 51001, @errchild = 'VISIT', @errparent = 'ROOM'
  goto error
end

select @validcnt = count(*) from inserted I
  inner join SLOT Z with (nolock)
    on Z.DAY_NO = I.SLOT_DAY
   and Z.SLOT_NO = I.SLOT_NO
if @validcnt != @numrows
begin
  select @errno = 51001, @errchild = 'VISIT', @errparent = 'SLOT'
  goto error
end

Declare
  @DBKERNEL_USER_ID int,
  @DBKERNEL_HOST_DATABASE_ID int,
  @DBKERNEL_SERVER_DATE DateTime

update t set KRN_GUID = convert(varchar(36), dbo.orv_guid())
from VISIT t, inserted i
where t.VISIT_ID = i.VISIT_ID
  and IsNull(i.KRN_GUID, '') = ''

set @DBKERNEL_USER_ID = (select USER_ID From KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
set @DBKERNEL_HOST_DATABASE_ID = (select top 1 RM_DATABASES_ID from RM_DATABASES where IS_LOCAL = 1)
set @DBKERNEL_SERVER_DATE = GetDate()
set @DBKERNEL_SERVER_DATE = DateAdd(ms, -DatePart(ms, @DBKERNEL_SERVER_DATE), @DBKERNEL_SERVER_DATE)

update t set
  KRN_CREATE_DATE = @DBKERNEL_SERVER_DATE,
  KRN_CREATE_USER_ID = @DBKERNEL_USER_ID,
  KRN_CREATE_DATABASE_ID = @DBKERNEL_HOST_DATABASE_ID
from VISIT t, inserted i
where t.VISIT_ID = i.VISIT_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errchild, @errparent)
  rollback transaction
end
