CREATE PROCEDURE [dbo].[pl_CheckUserLogin]
  @Login varchar(50),
  @Pwd varchar(50),
  @PatID int OUTPUT
AS
BEGIN
  -- The login is the patient's number.  WEB_PASSWORD holds '1$', the salt as
  -- 32 hexadecimal digits, '$' and, as 64 hexadecimal digits, the SHA-256
  -- digest of the salt's 16 bytes followed by the password's bytes.
  SET NOCOUNT ON
  DECLARE @ID int, @Stored varchar(100)
  SET @PatID = NULL
  SET @Login = LTRIM(RTRIM(@Login))
  IF ISNULL(@Login, '') = '' OR @Login LIKE '%[^0-9]%' OR LEN(@Login) > 9
    RETURN
  SET @ID = CONVERT(int, @Login)
  SELECT @Stored = WEB_PASSWORD FROM PATIENTS WHERE PATIENTS_ID = @ID
  IF LEN(@Stored) <> 99 OR LEFT(@Stored, 2) <> '1$' OR SUBSTRING(@Stored, 35, 1) <> '$'
     OR SUBSTRING(@Stored, 3, 32) LIKE '%[^0-9A-Fa-f]%' OR SUBSTRING(@Stored, 36, 64) LIKE '%[^0-9A-Fa-f]%'
    RETURN
  IF SUBSTRING(@Stored, 36, 64)
     = CONVERT(varchar(64), HASHBYTES('SHA2_256', CONVERT(varbinary(16), SUBSTRING(@Stored, 3, 32), 2)
                                                  + CONVERT(varbinary(50), ISNULL(@Pwd, ''))), 2)
    SET @PatID = @ID
END
